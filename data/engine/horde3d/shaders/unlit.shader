[[PARAMETERS]]
// Plain colour times an optional texture, without lights: overlays, debug shapes, sky.
sampler2D albedoMap;
float4 matDiffuseCol = {1.0, 1.0, 1.0, 1.0};

[[CONTEXTS]]
context AMBIENT
{
	VertexShader = compile VS_UNLIT;
	PixelShader = compile FS_UNLIT;
#ifdef _F02_Translucent
	BlendMode = Blend;
	ZWriteEnable = false;
#endif
}

[[VS_UNLIT]]
#include "utilityLib/vertCommon.glsl"
uniform mat4 viewProjMat;
attribute vec3 vertPos;
attribute vec2 texCoords0;
varying vec2 texCoords;

void main( void )
{
	texCoords = vec2( texCoords0.x, 1.0 - texCoords0.y );
	gl_Position = viewProjMat * calcWorldPos( vec4( vertPos, 1.0 ) );
}

[[FS_UNLIT]]
precision highp float;
uniform sampler2D albedoMap;
uniform vec4 matDiffuseCol;
varying vec2 texCoords;

void main( void )
{
	gl_FragColor = texture2D( albedoMap, texCoords ) * matDiffuseCol;
}
