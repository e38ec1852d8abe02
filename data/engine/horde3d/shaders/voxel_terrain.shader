[[PARAMETERS]]
// Voxel ground: each face shows its atlas tile (texture coordinates 0); texture coordinates 1 carry
// the corner's ambient occlusion, at half strength for ground (0.5 open, 0 buried). The ground is
// lit by the environment and fogged like the road beside it, in one pass: with shadow maps
// (_FLAG_SHADOWMAP) the sun's share is darkened where its map says it is hidden.
float4 matDiffuseCol = {1.0, 1.0, 1.0, 1.0};
// The environment (renderWorldGlobal.material; utilityLib/environment.glsl):
float4 sunDirection = {0.0, -1.0, 0.0, 0.0};
float4 sunColor = {0.0, 0.0, 0.0, 0.0};
float4 lightAmbientBottom = {0.25, 0.25, 0.25, 0.0};
float4 lightAmbientTop = {0.25, 0.25, 0.25, 0.0};
float4 lightAmbientSideVariance = {0.0, 0.0, 0.0, 0.0};
float4 fogDensity = {0.0, 1.0, 0.0, 0.0};
float4 fogColor = {1.0, 1.0, 1.0, 0.0};
sampler2D albedoMap = sampler_state { Address = Clamp; Filter = Bilinear; };
// A car's blob shadow light (blobShadow.material) gives these; no light, no blob.
float4 blobU = {0.0, 0.0, 0.0, 0.0};
float4 blobV = {0.0, 0.0, 0.0, 0.0};

[[CONTEXTS]]
context AMBIENT
{
	VertexShader = compile VS_GENERAL;
	PixelShader = compile FS_AMBIENT;
}

context BLOBSHADOW
{
	VertexShader = compile VS_POSITION;
	PixelShader = compile FS_BLOBSHADOW;
	ZWriteEnable = false;
	BlendMode = Mult;
}

context SHADOWMAP
{
	VertexShader = compile VS_SHADOWMAP;
	PixelShader = compile FS_SHADOWMAP;
}

[[VS_GENERAL]]
uniform mat4 viewProjMat;
uniform mat4 worldMat;
uniform mat3 worldNormalMat;
attribute vec3 vertPos;
attribute vec3 normal;
attribute vec2 texCoords0;
attribute vec2 texCoords1;
varying vec2 texCoords;
varying vec3 light;
varying float fog;
#include "utilityLib/fogVertex.glsl"
#include "utilityLib/environment.glsl"
#ifdef _FLAG_SHADOWMAP
#define SUN_SHADOW_VERTEX
#include "utilityLib/sunShadow.glsl"
varying vec3 sun;
varying highp vec4 shadowCoord;
#endif

void main()
{
	texCoords = texCoords0;
	float ao = min(texCoords1.x * 2.0, 1.0);
	vec4 world = worldMat * vec4(vertPos, 1.0);
	vec3 n = normalize(worldNormalMat * normal);
	fog = vertexFog(world.xyz);
	// More sky than ground reaches the upper faces; occlusion softens the sun too, so inner
	// corners stay darker in it.
	light = environmentAmbient(n) * (0.8 + 0.2 * n.y) * ao;
#ifdef _FLAG_SHADOWMAP
	sun = environmentSun(n) * (0.4 + 0.6 * ao);
	shadowCoord = sunShadowCoord(world.xyz, n);
#else
	light += environmentSun(n) * (0.4 + 0.6 * ao);
#endif
	gl_Position = viewProjMat * world;
}

[[VS_POSITION]]
uniform mat4 viewProjMat;
uniform mat4 worldMat;
attribute vec3 vertPos;
varying vec3 wsPos;

void main()
{
	vec4 world = worldMat * vec4(vertPos, 1.0);
	wsPos = world.xyz;
	gl_Position = viewProjMat * world;
}

[[VS_SHADOWMAP]]
uniform mat4 viewProjMat;
uniform mat4 worldMat;
attribute vec3 vertPos;

void main()
{
	gl_Position = viewProjMat * worldMat * vec4(vertPos, 1.0);
}

[[FS_SHADOWMAP]]
precision highp float;

void main()
{
	gl_FragColor = vec4(1.0);
}

[[FS_AMBIENT]]
precision highp float;
uniform vec4 matDiffuseCol;
uniform sampler2D albedoMap;
varying vec2 texCoords;
varying vec3 light;
varying float fog;
#include "utilityLib/fog.glsl"
#ifdef _FLAG_SHADOWMAP
#include "utilityLib/sunShadow.glsl"
varying vec3 sun;
varying highp vec4 shadowCoord;
#endif

void main()
{
	vec3 albedo = texture2D(albedoMap, texCoords).rgb * matDiffuseCol.rgb;
#ifdef _FLAG_SHADOWMAP
	vec3 lit = albedo * (light + sun * sunShadow(shadowCoord));
#else
	vec3 lit = albedo * light;
#endif
	gl_FragColor = vec4(applyFog(lit, fog), 1.0);
}

[[FS_BLOBSHADOW]]
// A car's blob shadow on this surface (the blob light's material gives its axes).
precision highp float;
#include "utilityLib/blobShadow.glsl"
varying vec3 wsPos;

void main( void )
{
	gl_FragColor = vec4( vec3( 1.0 - blobShadow( wsPos ) ), 1.0 );
}
