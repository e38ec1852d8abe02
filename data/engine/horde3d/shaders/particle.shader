[[PARAMETERS]]
// Particles of the effect library: quads already placed in the world, tinted by their vertex
// colour. Blend factors come from each layer of the effect, not from here.
sampler2D albedoMap = sampler_state { Address = Wrap; Filter = Bilinear; };

[[CONTEXTS]]
context TRANSLUCENT
{
	VertexShader = compile VS_PARTICLE;
	PixelShader = compile FS_PARTICLE;
	ZWriteEnable = false;
	BlendMode = Blend;
	CullMode = None;
}

[[VS_PARTICLE]]
uniform mat4 viewProjMat;
attribute vec4 vertPos;
attribute vec4 color0;
attribute vec2 texCoords0;
varying vec4 color;
varying vec2 texCoords;

void main( void )
{
	color = color0;
	texCoords = texCoords0;
	gl_Position = viewProjMat * vec4( vertPos.xyz, 1.0 );
}

[[FS_PARTICLE]]
precision highp float;
uniform sampler2D albedoMap;
varying vec4 color;
varying vec2 texCoords;

void main( void )
{
	gl_FragColor = texture2D( albedoMap, texCoords ) * color;
}
